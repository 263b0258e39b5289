// The CDF reader: any bytes are read or refused with a status, and everything a file that opens
// holds can be read back.
#include "formats/cdf/cdf_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tl::cdf;
    const std::vector<uint8_t> image(data, data + size);
    std::unique_ptr<c_cdf_file> file;
    if (c_cdf_file::parse_image(image, file) < CDF_WARN) return 0;
    for (bool z : {false, true}) {
        for (int32_t n = 0; n < file->num_vars(z); ++n) {
            const s_variable* v = file->variable(z, n);
            const std::vector<int32_t> dims = file->var_dims(*v);
            s_hyper h;
            h.rec_count = v->max_rec + 1 > 0 ? v->max_rec + 1 : 1;
            h.indices.assign(dims.size(), 0);
            h.counts = dims;
            h.intervals.assign(dims.size(), 1);
            int64_t values = int64_t(h.rec_count) * v->num_elems * type_size(v->type);
            for (int32_t d : dims) values *= d;
            if (values > (int64_t(1) << 28)) continue;
            std::vector<uint8_t> out(static_cast<size_t>(values));
            file->get_hyper(z, n, h, out.data());
        }
    }
    std::vector<uint8_t> again;
    file->serialize(again);
    return 0;
}
