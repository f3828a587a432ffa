// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' translations are resources of this library (see
// CMakeLists.txt); it has no code of its own.
