// The browser page's side of the module: the page is the host. It loads the
// module as the engine does (fentry_ with an owner that holds the symbol
// table, then only "AnimList_" and "Constructor_" as registered there) and
// plays scenes it laid out itself (SceneRecords.h). Plain C entry points,
// called from JavaScript; pointers are offsets into the WebAssembly memory.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>

#include "plugin/Exports.h"
#include "web/SceneRecords.h"

namespace {

struct Host {
    CModuleOwner owner;
    PluginEnv env;
    AnimListProc animList = nullptr;
    ConstructorProc constructor = nullptr;
};

Host* host = nullptr;
std::string lastError;

template <class Proc> Proc ProcOf(const char* name) {
    return reinterpret_cast<Proc>(host->owner.symbols.Find(name, kProcSymbolType));
}

} // namespace

extern "C" {

// 0 once the module is registered and both services are found; the entry
// function's non-zero status, or -1 when a service is missing.
EMSCRIPTEN_KEEPALIVE int32_t tfx_open() {
    if (host != nullptr) {
        return 0;
    }
    std::unique_ptr<Host> h(new Host());
    h->env.owner = &h->owner;
    int32_t status = fentry_(&h->env);
    if (status != 0) {
        lastError = "the module's entry function failed with status " + std::to_string(status);
        return status;
    }
    host = h.release();
    host->animList = ProcOf<AnimListProc>("AnimList_");
    host->constructor = ProcOf<ConstructorProc>("Constructor_");
    if (host->animList == nullptr || host->constructor == nullptr) {
        lastError = "the module registered no AnimList_ or Constructor_";
        return -1;
    }
    return 0;
}

// Entry 0 of the catalogue (69-byte records up to an all-zero name).
EMSCRIPTEN_KEEPALIVE const AnimCatalogEntry* tfx_catalog() {
    return host != nullptr && host->animList != nullptr ? host->animList() : nullptr;
}

EMSCRIPTEN_KEEPALIVE const char* tfx_last_error() { return lastError.c_str(); }

// A scene from its bytes, or null (see tfx_last_error).
EMSCRIPTEN_KEEPALIVE scene::CScene* tfx_scene_new(const uint8_t* bytes, uint32_t size) {
    std::unique_ptr<scene::CScene> s = scene::CScene::FromBytes(bytes, size, &lastError);
    return s.release();
}

EMSCRIPTEN_KEEPALIVE void tfx_scene_free(scene::CScene* s) { delete s; }

// 0 when the module built an animator for name on the scene.
EMSCRIPTEN_KEEPALIVE int32_t tfx_scene_play(scene::CScene* s, const char* name,
                                            uint32_t directionFlag, uint32_t fadeFlag,
                                            uint32_t nameDecidesFade) {
    if (host == nullptr || host->constructor == nullptr) {
        lastError = "the module is not open";
        return -1;
    }
    s->Adopt(host->constructor(name, s->Target(), s->Layout(), directionFlag, fadeFlag, 1.0f, 0,
                               nameDecidesFade));
    if (!s->HasAnimator()) {
        lastError = std::string("the module built no animator for '") + name + "'";
        return 1;
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE int32_t tfx_scene_render(scene::CScene* s, float t, uint32_t clearWord) {
    return s->Render(t, clearWord);
}

// The last frame as RGBA bytes, width * height * 4.
EMSCRIPTEN_KEEPALIVE const uint8_t* tfx_scene_picture(scene::CScene* s, uint32_t textColour,
                                                      int32_t transparent) {
    return s->Picture(textColour, transparent != 0).data();
}

// The last frame's damage: the count, then top, left, bottom, right of each.
EMSCRIPTEN_KEEPALIVE const int32_t* tfx_scene_damage(scene::CScene* s) {
    static std::vector<int32_t> words;
    const std::vector<int32_t>& d = s->Damage();
    words.assign(1, static_cast<int32_t>(d.size() / 4));
    words.insert(words.end(), d.begin(), d.end());
    return words.data();
}

} // extern "C"
