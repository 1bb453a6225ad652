// The textfx commands. Each takes the arguments after its name and returns
// the exit code; failures are thrown as ToolError.
#pragma once

#include <string>
#include <vector>

namespace tool {

int RunList(const std::vector<std::string>& args);
int RunFonts(const std::vector<std::string>& args);
int RunRender(const std::vector<std::string>& args);
int RunSheet(const std::vector<std::string>& args);
int RunGallery(const std::vector<std::string>& args);

} // namespace tool
