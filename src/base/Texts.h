// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

namespace cv {

// The texts a user reads, in the layers that do not use the toolkit: each is
// written as translate("Context", "source text") (UTF-8), which the
// translators' tools find in the sources, and which returns the text in the
// user's language once the program has installed its translations
// (setTranslator), or the source text itself (UTF-8) before and without.
std::string translate(const char* context, const char* source);

// Marks a text for the translators' tools where it is written, to be
// translated where it is shown (translate(context, text) there).
#define CV_TRANSLATE_NOOP(context, text) text

// `text` with each of %1 .. %9 replaced by the value of that number.
std::string textArg(std::string text, std::initializer_list<std::string> values);

// What translate() asks; null restores the source texts. The program's main
// installs it once, before it makes anything that shows a text.
using Translator = std::function<std::string(const char* context, const char* source)>;
void setTranslator(Translator translator);

} // namespace cv
