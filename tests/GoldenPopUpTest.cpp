// Golden frames of the pop-up entries, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Pop-Up Center Fade", 1, {0x26BAC945u, 0x074AA615u, 0x560AF07Bu, 0x031DFC27u, 0xC01B52EBu}},
    {"Pop-Up Center Fade", 0, {0x0BEEF614u, 0x7B3EEAE7u, 0x560AF07Bu, 0x245D7C22u, 0x032F2E19u}},
    {"Pop-Up Right Fade", 1, {0xD0D491F8u, 0x4194C2B3u, 0x85ECD79Eu, 0x97668360u, 0x97CB0359u}},
    {"Pop-Up Right Fade", 0, {0x0BEEF614u, 0x6ADBE9DEu, 0x85ECD79Eu, 0xA040CADFu, 0x13A2D18Eu}},
    {"Pop-Up Right Fade 2", 1, {0x0F8C0B07u, 0x52E0BE19u, 0x4DA869CAu, 0x0A622B60u, 0x8BDCCD6Cu}},
    {"Pop-Up Right Fade 2", 0, {0x0BEEF614u, 0x8AA9E4FAu, 0x4DA869CAu, 0xFEE077BAu, 0x3F177B50u}},
    {"Pop-Up Left Fade", 1, {0x89B2222Fu, 0x90B74CD3u, 0x77D16B1Cu, 0x67E02F84u, 0x1C60DC4Au}},
    {"Pop-Up Left Fade", 0, {0x0BEEF614u, 0x13668719u, 0x77D16B1Cu, 0x6A5AB296u, 0x0A0B3A97u}},
    {"Pop-Up Left Fade 2", 1, {0x56EAB8D0u, 0xB9E8F9D5u, 0xA554A9CFu, 0x2237E277u, 0x0077127Fu}},
    {"Pop-Up Left Fade 2", 0, {0x0BEEF614u, 0x2BC7EFCEu, 0xA554A9CFu, 0x0ED1C65Fu, 0x26BE9049u}},
    {"Pop-Up Center", 1, {0x26BAC945u, 0x4CADD622u, 0xC19B4252u, 0xFC6DAC70u, 0xC01B52EBu}},
    {"Pop-Up Center", 0, {0x0BEEF614u, 0x844EBAB0u, 0xC19B4252u, 0x6FBA0C15u, 0x032F2E19u}},
    {"Pop-Up Right", 1, {0xD0D491F8u, 0x3D9C2F10u, 0x8CA77D5Eu, 0xFD7754B1u, 0x97CB0359u}},
    {"Pop-Up Right", 0, {0x0BEEF614u, 0x00CA3E0Fu, 0x8CA77D5Eu, 0xDC48277Cu, 0x13A2D18Eu}},
    {"Pop-Up Right 2", 1, {0x0F8C0B07u, 0x2AE038D1u, 0x90BC1A66u, 0xFD0393D2u, 0x8BDCCD6Cu}},
    {"Pop-Up Right 2", 0, {0x0BEEF614u, 0x7DC85C48u, 0x90BC1A66u, 0x86E0F172u, 0x3F177B50u}},
    {"Pop-Up Left", 1, {0x89B2222Fu, 0xB98504D9u, 0x8AA966F4u, 0xA07B92C0u, 0x1C60DC4Au}},
    {"Pop-Up Left", 0, {0x0BEEF614u, 0xD4FD3A5Du, 0x8AA966F4u, 0x4368FA9Cu, 0x0A0B3A97u}},
    {"Pop-Up Left 2", 1, {0x56EAB8D0u, 0x380FF9BBu, 0xB7893587u, 0x99C3B4C9u, 0x0077127Fu}},
    {"Pop-Up Left 2", 0, {0x0BEEF614u, 0x9033B970u, 0xB7893587u, 0x8F36C631u, 0x26BE9049u}},
};
// clang-format on

} // namespace

// Two patterns in kRows help when judging regenerated values. The third CRC of an entrance equals
// the third of its exit, so both directions meet in the same middle frame: "Pop-Up Left" has
// 0x8AA966F4 in both rows, while its second and fourth values differ. A "Fade" entry also keeps
// the end frames of its plain twin: "Pop-Up Left Fade" and "Pop-Up Left" both enter from
// 0x89B2222F to 0x1C60DC4A and exit from 0x0BEEF614 to 0x0A0B3A97. A new value that breaks either
// pattern means the two directions, or the two variants, have drifted apart.
TEXTFX_GOLDEN_MOVING_FAMILY(PopUp, kRows)
