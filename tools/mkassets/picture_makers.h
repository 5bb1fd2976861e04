// The show's eight pictures, each made from code alone: sizes and colour conventions are the
// ones the scenes load them with (320 x 200 pictures, the 102 x 32 "presents", the 256 x 256
// tunnel texture; the two greetings texts use colour 0 as transparent and the background's colours).
#pragma once

#include "pcx_writer.h"

namespace mkassets {

Picture MakeLogo();             // "dm-zelta.pcx"
Picture MakePresents();         // "presents.pcx"
Picture MakeTitle();            // "dm-quorv.pcx"
Picture MakeRose();             // "rose.pcx"
Picture MakeTunnelTexture();    // "fugtext.pcx"
Picture MakeGreetBackground();  // "fr-greet.pcx"
Picture MakeGreetText();        // "greetext.pcx"
Picture MakeFarewellText();     // "saludo.pcx"

// Colours of the greetings background that the two text pictures draw with.
constexpr int kGreetTextOutline = 224;  // 224..239: dark rim around the letters
constexpr int kGreetTextFirst = 240;    // 240..255: the letters themselves, bright

}  // namespace mkassets
