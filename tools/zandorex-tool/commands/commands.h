// Every command's declaration, each defined beside its code: the command table lists these.
#pragma once
#include "command_spec.h"

namespace zx::tool {

extern const CommandSpec kPackCommand;
extern const CommandSpec kInspectCommand;
extern const CommandSpec kVerifyCommand;
extern const CommandSpec kKeygenCommand;
extern const CommandSpec kSignCommand;
extern const CommandSpec kExplainCommand;
extern const CommandSpec kInstallCommand;
extern const CommandSpec kRemoveCommand;
extern const CommandSpec kPruneCommand;
extern const CommandSpec kStatusCommand;

}  // namespace zx::tool
