// Every command's declaration, each defined beside its code: the command table lists these.
#pragma once
#include "command_row.h"

namespace zx::tool {

extern const CommandRow kPackCommand;
extern const CommandRow kInspectCommand;
extern const CommandRow kVerifyCommand;
extern const CommandRow kKeygenCommand;
extern const CommandRow kSignCommand;
extern const CommandRow kExplainCommand;
extern const CommandRow kInstallCommand;
extern const CommandRow kRemoveCommand;
extern const CommandRow kPruneCommand;
extern const CommandRow kStatusCommand;

}  // namespace zx::tool
