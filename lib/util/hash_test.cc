#include "lib/util/hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qm {
namespace {

// The reference outputs that the authors of SipHash publish: key 00 01 ..
// 0f, message 00 01 .. (n - 1), for n from 0 to 15. They pin the rounds, the
// word order and the treatment of the last partial word, which the 1-3 form
// shares.
TEST(SipHash, GivesTheReferenceOutputs) {
  const HashKey key{0x0706050403020100u, 0x0F0E0D0C0B0A0908u};
  const uint64_t expected[] = {
      0x726FDB47DD0E0E31u, 0x74F839C593DC67FDu, 0x0D6C8009D9A94F5Au, 0x85676696D7FB7E2Du,
      0xCF2794E0277187B7u, 0x18765564CD99A68Du, 0xCBC9466E58FEE3CEu, 0xAB0200F58B01D137u,
      0x93F5F5799A932462u, 0x9E0082DF0BA9E4B0u, 0x7A5DBBC594DDB9F3u, 0xF4B32F46226BADA7u,
      0x751E8FBC860EE5FBu, 0x14EA5627C0843D90u, 0xF723CA908E7AF2EEu, 0xA129CA6149BE45E5u,
  };
  std::vector<unsigned char> message;
  for (uint64_t want : expected) {
    EXPECT_EQ(SipHash(key, 2, 4, message.data(), message.size()), want) << message.size();
    message.push_back(static_cast<unsigned char>(message.size()));
  }
}

// Keys that agree on their first 32 bytes, as an author who knows a partial
// hash would pick them, still hash apart; so does every trailing byte.
TEST(HashBytes, EveryByteCounts) {
  std::string a(32, 'A');
  const uint64_t base = HashBytes(a.data(), a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    std::string b = a;
    b[i] = 'B';
    EXPECT_NE(HashBytes(b.data(), b.size()), base) << i;
  }
  EXPECT_NE(HashBytes(a.data(), 31), base);
  EXPECT_EQ(TextHash{}(a), base);
}

}  // namespace
}  // namespace qm
