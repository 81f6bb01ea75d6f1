#include "glassmag/dos_output.h"

namespace glassmag::program {

void DosOutput::Write(std::string_view bytes) {
  for (const char c : bytes) {
    if (pending_cr_) {
      pending_cr_ = false;
      if (c != '\n') std::fputc('\r', out_);
    }
    if (c == '\r') {
      pending_cr_ = true;  // a DOS line end if LF follows, which may come in the next block
      continue;
    }
    std::fputc(c, out_);
    at_line_start_ = c == '\n';
  }
  std::fflush(out_);
}

void DosOutput::EndLine() {
  if (pending_cr_ || !at_line_start_) std::fputc('\n', out_);
  pending_cr_ = false;
  at_line_start_ = true;
  std::fflush(out_);
}

}  // namespace glassmag::program
