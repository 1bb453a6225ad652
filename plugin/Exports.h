// The module's three exported functions, under plain undecorated names.
#pragma once

#include <cstdint>

#include "core/Animator.h"
#include "host/Records.h"
#include "plugin/Catalog.h"

#if defined(_WIN32)
#define TEXTFX_EXPORT __declspec(dllexport)
#else
#define TEXTFX_EXPORT __attribute__((visibility("default")))
#endif

// Four-character type code 'proc' of the registered services.
constexpr uint32_t kProcSymbolType = 0x70726F63;

extern "C" {
// Registers "AnimList_" then "Constructor_" in the owner's symbol table.
// 0, or the first non-zero status of a registration.
TEXTFX_EXPORT int32_t fentry_(PluginEnv* env);
// Entry 0 of the catalogue: 53 effects and an all-zero terminator.
TEXTFX_EXPORT const AnimCatalogEntry* AnimList();
// A new animator for the named effect, or null.
TEXTFX_EXPORT CAnimator* Constructor(const char* name, AnimTarget* target, TextLayout* layout,
                                     uint32_t directionFlag, uint32_t fadeFlag, float ignoredValue,
                                     int32_t ignoredFlag, uint32_t nameDecidesFade);
}

// The exports' signatures, for hosts that reach them through the symbol table.
typedef const AnimCatalogEntry* (*AnimListProc)();
typedef CAnimator* (*ConstructorProc)(const char* name, AnimTarget* target, TextLayout* layout,
                                      uint32_t directionFlag, uint32_t fadeFlag, float ignoredValue,
                                      int32_t ignoredFlag, uint32_t nameDecidesFade);
typedef int32_t (*EntryProc)(PluginEnv* env);
