// The two Huffman codings of CDF blocks and files. Static: a table of the byte counts scaled to
// 1..255 (runs of first byte, last byte, counts; a 0 in place of a first byte ends it), then the
// code of each byte and an end code. Adaptive: codes of a tree that every byte updates, new bytes
// sent after an escape code, and an end code. Bits go most significant first.
#pragma once

#include "formats/cdf/cdf_stream.h"

namespace tl::cdf {

// The static coding reads its input twice: `rewind` starts it again.
bool huffman_encode(const t_pull& pull, const std::function<bool()>& rewind, const t_push& push);
// Decoding stops at the end code; anything else than exactly `expected` bytes before it, a table
// that makes no tree, or input that ends first, is a failure.
bool huffman_decode(uint64_t expected, const t_pull& pull, const t_push& push);
bool adaptive_huffman_encode(const t_pull& pull, const t_push& push);
bool adaptive_huffman_decode(uint64_t expected, const t_pull& pull, const t_push& push);

}  // namespace tl::cdf
