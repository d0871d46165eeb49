// Compiling test modules for the file and linker tests: the shared script-test
// loader (its last compile leaves its module images behind) under the names
// these tests use, and a sample module touching every kind of image entry.
#pragma once

#include <gtest/gtest.h>

#include "kvl/pipeline/tests/kvlp_test_script.h"

using kvlbTEST_LOADER = kvlTEST_LOADER;
using kvlbLIVE = kvlTEST_LIVE;

// Classes, an enum, constants of every kind, variables typed with a class
// declared later, a constructor, an initialiser and global functions with
// loops, calls between members and a string constant.
inline const char *kvlbSampleSource() {
  return "enum Color\n  Red\n  Green = 5\n  Blue\nend\n"
         "class Shape\n  const NAME = \"Shape\"\n  const SCALE = 1.5\n  const FLAG = true\n"
         "  var sides : int\n  var owner : Box\n  var label : string = \"Shape\"\n"
         "  func Sides() : int\n    return sides\n  end\n"
         "  func Grow(by : int) : int\n    sides += by\n    return sides + Color.Blue\n  end\n"
         "end\n"
         "class Box : Shape\n  var depth : float\n"
         "  func Box()\n    sides = 6\n  end\n"
         "  func Volume(w : float, h : float) : float\n    return w * h * depth\n  end\n"
         "end\n"
         "func Sum(n : int) : int\n  var total = 0\n  for var i = 1 to n\n    total += i\n  end\n  return total\nend\n"
         "func Classify(x : int) : int\n  if x < 0\n    return -1\n  elif x == 0\n    return 0\n  end\n  return 1\nend\n"
         "func Named() : string\n  return \"Shape\"\nend\n";
}
