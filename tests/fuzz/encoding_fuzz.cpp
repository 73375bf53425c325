// The text decoders and encoders of the file viewer over any bytes: every decoded text is UTF-8,
// and decode → encode → decode gives the same text under the label the first decode chose.
#include "common/text.h"
#include "fileviewer/encoding.h"
#include "fuzz_check.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = fuzz::as_text(data, size);

  for (Encoding e : {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Gbk}) {
    Decoded d = decode(bytes, e);
    FUZZ_CHECK(is_valid_utf8(d.text));
    FUZZ_CHECK(d.had_errors == (d.errors > 0));
    FUZZ_CHECK(!d.incomplete_end || d.errors > 0);
  }
  // The fast check against the sequence-by-sequence decoder.
  FUZZ_CHECK(is_valid_utf8(bytes) == (lossy_utf8(bytes) == bytes));
  FUZZ_CHECK(incomplete_utf8_tail(bytes) <= 3 && incomplete_utf8_tail(bytes) <= bytes.size());

  for (bool cut : {false, true}) {
    DecodedText first = decode_text(bytes, cut);
    FUZZ_CHECK(is_valid_utf8(first.text));
    FUZZ_CHECK(first.label == kLabelUtf8 || first.label == kLabelUtf8Bom ||
               first.label == kLabelGbk);
    FUZZ_CHECK(decode_text(std::string(bytes), cut).text == first.text);

    auto stored = encode_text(first.text, first.label);
    if (!stored) {
      // Only GBK refuses, and only for a character it has no bytes for.
      FUZZ_CHECK(first.label == kLabelGbk && stored.error() == kGbkRefusal);
      continue;
    }
    // GBK bytes that are also valid UTF-8 read back as UTF-8: the bytes cannot tell the two
    // apart (a UTF-16 file is labelled GBK, and "韦" in GBK is CE A4, which is UTF-8 "Τ").
    if (first.label == kLabelGbk && is_valid_utf8(*stored)) continue;
    DecodedText second = decode_text(*stored, false);
    FUZZ_CHECK(second.text == first.text);
    FUZZ_CHECK(second.label == first.label);
  }

  // Valid UTF-8 text the page sends for a GBK file: saved, it reads back the same.
  if (is_valid_utf8(bytes)) {
    auto gbk = encode_gbk(bytes);
    if (gbk) FUZZ_CHECK(decode(*gbk, Encoding::Gbk).text == bytes);
  }
  return 0;
}
