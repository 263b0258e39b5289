#include "graphics/qhull_run.h"

#include "core/error.h"
#include "host/host_files.h"
#include "host/host_text.h"

extern "C" {
#include <libqhull_r/libqhull_r.h>
}

#include <cstdio>
#include <unistd.h>

namespace tl {

namespace {

// qhull's error stream: a private file nobody else can name, unlinked at once and closed with
// the run. E_NOFILE with its path when it cannot be made.
class c_qhull_error_stream {
public:
    c_qhull_error_stream() {
        c_host_text name;
        const int fd = temp_file_create(name);
        ::unlink(name.c_str());
        file_ = ::fdopen(fd, "w");
        if (!file_) {
            ::close(fd);
            raise_error_text(E_NOFILE, name.c_str());
        }
    }
    ~c_qhull_error_stream() { std::fclose(file_); }
    c_qhull_error_stream(const c_qhull_error_stream&) = delete;
    c_qhull_error_stream& operator=(const c_qhull_error_stream&) = delete;
    FILE* get() const { return file_; }

private:
    FILE* file_ = nullptr;
};

// One qhull state, all its memory freed on every way out.
class c_qhull_state {
public:
    explicit c_qhull_state(FILE* err) { qh_zero(&qh_, err); }
    ~c_qhull_state() {
        qh_freeqhull(&qh_, !qh_ALL);
        int curlong = 0, totlong = 0;
        qh_memfreeshort(&qh_, &curlong, &totlong);
    }
    c_qhull_state(const c_qhull_state&) = delete;
    c_qhull_state& operator=(const c_qhull_state&) = delete;
    qhT* get() { return &qh_; }

private:
    qhT qh_;
};

int run(qhT* qh, const double* points, int32_t dim, int64_t n, const char* options, FILE* err) {
    char command[64];
    std::snprintf(command, sizeof command, "%s", options);
    // qhull reads but does not write the coordinates when it does not own them.
    return qh_new_qhull(qh, dim, static_cast<int>(n), const_cast<coordT*>(points), False, command, nullptr, err);
}

}  // namespace

bool qhull_library_delaunay(const double* points, int32_t dim, int64_t n, std::vector<int32_t>& simplices) {
    simplices.clear();
    c_qhull_error_stream err;
    c_qhull_state state(err.get());
    qhT* qh = state.get();
    if (run(qh, points, dim, n, "qhull d Qt Qbb Qc Qz", err.get()) != 0) return false;
    qh_triangulate(qh);
    facetT* facet;
    vertexT *vertex, **vertexp;
    FORALLfacets {
        if (facet->upperdelaunay) continue;
        FOREACHvertex_(facet->vertices) simplices.push_back(qh_pointid(qh, vertex->point));
    }
    return true;
}

bool qhull_library_hull(const double* points, int32_t dim, int64_t n, std::vector<int32_t>& vertices) {
    vertices.clear();
    c_qhull_error_stream err;
    c_qhull_state state(err.get());
    qhT* qh = state.get();
    if (run(qh, points, dim, n, "qhull s", err.get()) != 0) return false;
    // Facets of more than d vertices would not fill whole columns.
    if (dim >= 3) qh_triangulate(qh);
    facetT* facet;
    vertexT *vertex, **vertexp;
    FORALLfacets {
        FOREACHvertex_(facet->vertices) {
            const int id = qh_pointid(qh, vertex->point);
            if (id >= 0) vertices.push_back(id);
        }
    }
    return true;
}

}  // namespace tl
