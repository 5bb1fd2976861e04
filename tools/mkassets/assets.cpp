// Ties each file name the show opens to the generator that makes its contents.
#include "assets.h"

#include "pcx_writer.h"
#include "picture_makers.h"
#include "show_song.h"
#include "xm_writer.h"

namespace mkassets {

std::vector<AssetFile> MakeAllAssets() {
  return {
      {"dm-zelta.pcx", EncodePcx(MakeLogo())},
      {"presents.pcx", EncodePcx(MakePresents())},
      {"dm-quorv.pcx", EncodePcx(MakeTitle())},
      {"rose.pcx", EncodePcx(MakeRose())},
      {"fugtext.pcx", EncodePcx(MakeTunnelTexture())},
      {"fr-greet.pcx", EncodePcx(MakeGreetBackground())},
      {"greetext.pcx", EncodePcx(MakeGreetText())},
      {"saludo.pcx", EncodePcx(MakeFarewellText())},
      {"demomus.xm", EncodeXm(MakeSong())},
  };
}

}  // namespace mkassets
