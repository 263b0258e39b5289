/* The same counts through the CPython C API: float object make/read pairs, PyNumber_Add of two
   floats and calls of len on a ten-element list. Prints "name seconds" lines. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* The monotonic clock keeps changes to the wall clock out of the differences; only the gap between
   two calls has meaning. */
static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: cpython SET_GET_COUNT OP_COUNT CALL_COUNT\n");
        return 2;
    }
    const long long set_get_count = atoll(argv[1]), op_count = atoll(argv[2]), call_count = atoll(argv[3]);
    Py_Initialize();
    double total = 0;
    double start = now();
    for (long long i = 0; i < set_get_count; ++i) {
        PyObject* value = PyFloat_FromDouble((double)i);
        /* Total, sum and count are printed to stderr at the end, so the loops' results are used
           while stdout carries the timings alone. */
        total += PyFloat_AsDouble(value);
        Py_DECREF(value);
    }
    const double set_get = now() - start;

    PyObject* left = PyFloat_FromDouble(1.5);
    PyObject* right = PyFloat_FromDouble(2.5);
    double sum = 0;
    start = now();
    for (long long i = 0; i < op_count; ++i) {
        PyObject* result = PyNumber_Add(left, right);
        /* The macro does no type check, which holds here because adding two floats, 1.5 + 2.5,
           gives a float, 4. */
        sum = PyFloat_AS_DOUBLE(result);
        Py_DECREF(result);
    }
    const double ops = now() - start;

    PyObject* list = PyList_New(10);
    /* PyList_SET_ITEM takes over the reference to each new float, so the items get no Py_DECREF of
       their own and go with the list. */
    for (Py_ssize_t i = 0; i < 10; ++i) PyList_SET_ITEM(list, i, PyFloat_FromDouble(0.0));
    /* PyImport_AddModule returns a borrowed reference and PyObject_GetAttrString a new one, so
       only len is released below. */
    PyObject* len = PyObject_GetAttrString(PyImport_AddModule("builtins"), "len");
    long count = 0;
    start = now();
    for (long long i = 0; i < call_count; ++i) {
        PyObject* result = PyObject_CallOneArg(len, list);
        count = PyLong_AsLong(result);
        Py_DECREF(result);
    }
    const double calls = now() - start;
    printf("set_get %.6f\nop_add %.6f\ncall %.6f\n", set_get, ops, calls);
    fprintf(stderr, "checks: %g %g %ld\n", total, sum, count);
    /* The remaining objects must be released while the interpreter is still up, so before
       Py_Finalize. */
    Py_DECREF(len);
    Py_DECREF(list);
    Py_DECREF(left);
    Py_DECREF(right);
    Py_Finalize();
    return 0;
}
