// Filling the printf placeholders of a language string. The tables keep the
// placeholders of their English originals ("%ls", "%s", "%d"); the windows
// format the numbers themselves and pass every argument as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx::ui::kit {

// The placeholders of `format` in order, each as written ("%ls", "%5.2f");
// "%%" is not a placeholder.
std::vector<std::string> Placeholders(std::string_view format);

// `format` with its placeholders replaced, in order, by `args` ("%%"
// becomes "%"). A placeholder without an argument is replaced by nothing;
// extra arguments are ignored.
std::string FormatText(std::string_view format, const std::vector<std::string>& args);

}  // namespace kvx::ui::kit
