// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Texts.h"

#include <utility>

namespace cv {

namespace {

// Holds the one installed translator in a function-local static, empty until setTranslator fills
// it and asked by translate; textArg fills numbered places in a text independently of it.
Translator& current() {
    static Translator translator;
    return translator;
}

} // namespace

std::string translate(const char* context, const char* source) {
    if (const auto& t = current())
        return t(context, source);
    return source;
}

std::string textArg(std::string text, std::initializer_list<std::string> values) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // '1' gives index 0; a lower character wraps to a huge size_t, so "%0" fails the range
        // test and stays as written, as does a final "%".
        const size_t n = i + 1 < text.size() ? static_cast<size_t>(text[i + 1] - '1') : values.size();
        if (text[i] == '%' && n < values.size() && n < 9) {
            // Inserted values are not scanned again, so a "%2" inside one stays.
            out += values.begin()[n];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void setTranslator(Translator translator) { current() = std::move(translator); }

} // namespace cv
