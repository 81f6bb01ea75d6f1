// The program's DOS standard output on the host's: DOS line ends (CR LF)
// become the host's (LF), and the text is ended on a new line before
// glassmag prints its own closing line.
#pragma once

#include <cstdio>
#include <string_view>

namespace glassmag::program {

class DosOutput {
 public:
  explicit DosOutput(std::FILE* out = stdout) : out_(out) {}
  void Write(std::string_view bytes);
  // Ends the last line if the program left it open.
  void EndLine();

 private:
  std::FILE* out_;
  bool pending_cr_ = false;
  bool at_line_start_ = true;
};

}  // namespace glassmag::program
