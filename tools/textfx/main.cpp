// textfx: a host program of the effects module that shows its effects on
// any text, font and size.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Commands.h"
#include "Progress.h"
#include "ToolError.h"

namespace {

// Printed whole in three cases: no command, a request for help, and an unknown command, where it
// follows the error line. The exit codes listed here must stay in step with the values main and
// the commands return.
const char* const kUsage =
    "usage: textfx COMMAND [OPTIONS]\n"
    "\n"
    "Shows the animated text effects of the textfx module on your own text, font\n"
    "and size, played by this program as the engine would play them.\n"
    "\n"
    "commands:\n"
    "  list      the effect catalogue and each entry's five flags\n"
    "  fonts     the installed font families\n"
    "  render    one effect as a video (MP4, WebM, MOV, MKV), an animation (WebP,\n"
    "            GIF, APNG), a PNG frame or a PNG sequence; --clip for entrance,\n"
    "            hold and exit in one file\n"
    "  sheet     a contact sheet of one effect: a row of entrance frames, a row of exit frames\n"
    "  gallery   every effect, entrance and exit, as WebP files with an index.html\n"
    "\n"
    "'textfx COMMAND --help' lists a command's options.\n"
    "\n"
    "exit codes: 0 done; 1 the module failed (no animator, a failed frame);\n"
    "  2 usage (unknown command or option, bad or out-of-range value);\n"
    "  3 input (unknown effect or font, empty text); 4 an output cannot be written;\n"
    "  5 the module cannot be loaded; 130 interrupted. Nothing is left half-written.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs(kUsage, stderr);
        return tool::kExitUsage;
    }
    std::string command = argv[1];
    // argc is at least 2 here, so the range is valid; it is empty when only the command was given.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        // Help that was asked for is a result, so it goes to stdout with status 0; the same text
        // after a mistake goes to stderr with kExitUsage.
        fputs(kUsage, stdout);
        return 0;
    }
    tool::InstallInterruptHandler();
    // Frames are large, short-lived blocks: keeping them on the heap rather
    // than mapping fresh pages for each saves the page faults of every frame.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // Free memory at the top of the heap goes back to the system only beyond 256 MiB. A 1920 x
    // 1080 RGBA frame takes 8,294,400 bytes, so about 32 of them can be freed and reused without
    // the heap shrinking and growing again.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    try {
        if (command == "list") {
            return tool::RunList(args);
        }
        if (command == "fonts") {
            return tool::RunFonts(args);
        }
        if (command == "render") {
            return tool::RunRender(args);
        }
        if (command == "sheet") {
            return tool::RunSheet(args);
        }
        if (command == "gallery") {
            return tool::RunGallery(args);
        }
        fprintf(stderr, "textfx: unknown command '%s'\n\n%s", command.c_str(), kUsage);
        return tool::kExitUsage;
    } catch (const tool::ToolError& e) {
        fprintf(stderr, "textfx %s: %s\n", command.c_str(), e.what());
        // The error carries its own exit status, which the general handler below could not pass
        // on.
        return e.code;
    } catch (const std::exception& e) {
        fprintf(stderr, "textfx %s: %s\n", command.c_str(), e.what());
        // Other standard exceptions, such as std::bad_alloc, carry no exit status, so they share
        // this one.
        return tool::kExitInternal;
    }
}
