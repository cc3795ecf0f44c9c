// The command line of lastconvoy.
#pragma once

namespace app {

/// Parses the arguments and runs the game or a tool command; returns the exit code.
int run(int argc, char** argv);

}  // namespace app
