// The main of every test program: GoogleTest with a fresh bound instance around each test.
#include "tests/bound_instance.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new quorvtest::BoundInstance);
  return RUN_ALL_TESTS();
}
