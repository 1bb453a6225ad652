// The module and its catalogue as the commands meet them: loading it, finding
// an effect by its exact name, and the names and flags as the tool shows them.
#pragma once

#include <memory>
#include <string>

#include "ModuleHost.h"

namespace tool {

// path empty: the module beside this executable.
std::unique_ptr<CModuleHost> LoadModule(const std::string& path);
// The catalogue entry named exactly name; otherwise ToolError(kExitInput)
// with the nearest names.
const CatalogItem& RequireEffect(const CModuleHost& module, const std::string& name);

// "Pop-Up Right 2" -> "pop-up-right-2".
std::string Slug(const std::string& name);
// The five flag bytes, "0 1 1 1 0".
std::string FlagsText(const CatalogItem& item);

} // namespace tool
