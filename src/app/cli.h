// The command line of lastconvoy: parsing (options, checks and messages) apart from running, so
// the parser can be driven with any arguments without starting the game.
#pragma once

#include <iosfwd>
#include <string>
#include <variant>

#include "app/game_runner.h"

namespace app {

enum class CommandKind { Game, Prefs, ContentCheck };

/// The arguments of "prefs ACTION [KEY] [VALUE] [--type TYPE]".
struct PrefsArguments {
  std::string action, key, value, type;
};

/// What the command line asks for: the game (or the bot) with its options, or a tool command.
struct ParsedCommand {
  CommandKind kind = CommandKind::Game;
  RunOptions options;  // the data and content folders also serve the tool commands
  PrefsArguments prefs;
};

/// Either the command to run or the exit code to leave with at once (0 after --help or
/// --version, non-zero after a bad argument, with one line naming the option on `err`).
using ParseResult = std::variant<ParsedCommand, int>;

/// Parses and checks the arguments. Writes only to `out` (help, version) and `err` (errors);
/// reads the disk only to check the folders and files named; never runs anything, never exits.
ParseResult parseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err);

/// Parses the arguments and runs the game or a tool command; returns the exit code.
int run(int argc, char** argv);

}  // namespace app
