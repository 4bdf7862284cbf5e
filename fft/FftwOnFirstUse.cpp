// FFTW's functions the spectrum calls, each opening libfftw3 the first time it is called.
// The program shows the main window without the transform: FFTW is mapped only once a
// spectrum is made, and the spectrum's own code calls FFTW as FFTW documents it.
#include "common/LibraryOnFirstUse.h"

#include <fftw3.h>

namespace {

// The soname of the FFTW the program is built against (Debian's libfftw3-double3).
constexpr const char* fftwLibrary = "libfftw3.so.3";

template <typename Function>
Function fftwFunction(const char* name)
{
    return LibraryOnFirstUse::resolve<Function>(fftwLibrary, name);
}

}  // namespace

extern "C" {

double* fftw_alloc_real(size_t count)
{
    static const auto real = fftwFunction<decltype(&fftw_alloc_real)>("fftw_alloc_real");
    return real(count);
}

fftw_complex* fftw_alloc_complex(size_t count)
{
    static const auto real = fftwFunction<decltype(&fftw_alloc_complex)>("fftw_alloc_complex");
    return real(count);
}

void fftw_free(void* memory)
{
    static const auto real = fftwFunction<decltype(&fftw_free)>("fftw_free");
    real(memory);
}

fftw_plan fftw_plan_dft_r2c_1d(int size, double* input, fftw_complex* output, unsigned flags)
{
    static const auto real = fftwFunction<decltype(&fftw_plan_dft_r2c_1d)>("fftw_plan_dft_r2c_1d");
    return real(size, input, output, flags);
}

void fftw_execute(const fftw_plan plan)
{
    static const auto real = fftwFunction<decltype(&fftw_execute)>("fftw_execute");
    real(plan);
}

void fftw_destroy_plan(fftw_plan plan)
{
    static const auto real = fftwFunction<decltype(&fftw_destroy_plan)>("fftw_destroy_plan");
    real(plan);
}

}  // extern "C"
