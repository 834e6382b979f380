#include "FuzzSupport.h"

#include <omp.h>

#include <opencv2/core.hpp>

#include <iostream>
#include <streambuf>

namespace orbisk_fuzz {
namespace {

// A stream buffer that drops everything.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

struct FuzzProcessSetup {
  FuzzProcessSetup() {
    static NullBuffer sink;
    std::cout.rdbuf(&sink);
    std::cerr.rdbuf(&sink);
    // The pixel loops of small inputs spend far more time waking OpenMP's or OpenCV's thread
    // team than working; one thread runs them an order of magnitude faster.
    omp_set_num_threads(1);
    cv::setNumThreads(0);
  }
};

const FuzzProcessSetup setup;

}  // namespace
}  // namespace orbisk_fuzz
