// The XM loader: header, pattern headers, instruments with envelopes and note maps, and sample
// headers go into the Song; pattern and sample data stay in the file, located for the later phases.
#pragma once

namespace zrv {

void LoadXm();

}  // namespace zrv
