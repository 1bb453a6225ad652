// textfx_scene_replay: plays a scene written by the browser page (its glyph
// records as bytes, SceneRecords.h) with the native module, loaded as the
// engine loads it, and writes each frame's RGBA bytes, so that a test can
// compare them with what the page drew with the module built for WebAssembly.
//
//   textfx_scene_replay SCENE OUTDIR key=value... t...
//   keys: effect, direction (1 entrance, 0 exit), fade, namedecides,
//         clear (destination word, hex), colour (RRGGBB), transparent (0/1)
//   writes OUTDIR/frame-<i>.rgba for the i-th t, in order, on one animator.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ModuleHost.h"
#include "ToolError.h"
#include "web/SceneRecords.h"

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "textfx_scene_replay: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return Fail("usage: textfx_scene_replay SCENE OUTDIR key=value... t...");
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        return Fail(std::string("cannot read ") + argv[1]);
    }
    const std::string outDir = argv[2];
    std::map<std::string, std::string> keys = {{"direction", "1"},   {"fade", "0"},
                                               {"namedecides", "1"}, {"clear", "0"},
                                               {"colour", "ffffff"}, {"transparent", "0"}};
    std::vector<float> times;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        if (eq != std::string::npos) {
            keys[a.substr(0, eq)] = a.substr(eq + 1);
        } else {
            times.push_back(std::strtof(a.c_str(), nullptr));
        }
    }
    if (keys.count("effect") == 0 || times.empty()) {
        return Fail("effect=NAME and at least one t are needed");
    }
    try {
        tool::CModuleHost module(tool::CModuleHost::DefaultPath());
        std::string error;
        std::unique_ptr<scene::CScene> s =
            scene::CScene::FromBytes(bytes.data(), bytes.size(), &error);
        if (!s) {
            return Fail(std::string(argv[1]) + ": " + error);
        }
        auto number = [&keys](const char* k, int base) {
            return static_cast<uint32_t>(std::strtoul(keys[k].c_str(), nullptr, base));
        };
        tool::AnimatorPtr a =
            module.Construct(keys["effect"], s->Target(), s->Layout(), number("direction", 10),
                             number("fade", 10), number("namedecides", 10));
        if (!a) {
            return Fail("the module built no animator for '" + keys["effect"] + "'");
        }
        s->Adopt(a.release());
        for (size_t i = 0; i < times.size(); ++i) {
            const int32_t status = s->Render(times[i], number("clear", 16));
            if (status != 0) {
                return Fail("Render returned " + std::to_string(status));
            }
            const std::vector<uint8_t>& px =
                s->Picture(number("colour", 16), number("transparent", 10) != 0);
            const std::string path = outDir + "/frame-" + std::to_string(i) + ".rgba";
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(px.data()),
                      static_cast<std::streamsize>(px.size()));
            if (!out) {
                return Fail("cannot write " + path);
            }
        }
    } catch (const tool::ToolError& e) {
        return Fail(e.what());
    }
    return 0;
}
