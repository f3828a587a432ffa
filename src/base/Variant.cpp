// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Variant.h"

namespace cv {

// Maps the index of the held alternative to its kind through a table that must keep the order of
// the alternatives in Variant::Storage.
VarKind Variant::kind() const {
    static constexpr VarKind kKinds[] = {VarKind::Empty,  VarKind::Int16,    VarKind::Int32,
                                         VarKind::Single, VarKind::Double,   VarKind::Currency,
                                         VarKind::Date,   VarKind::Text,     VarKind::Boolean,
                                         VarKind::Byte,   VarKind::ByteArray};
    return kKinds[v_.index()];
}

} // namespace cv
