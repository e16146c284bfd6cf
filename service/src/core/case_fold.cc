/*
 * Folds UTF-8 names with ICU in three steps: to UTF-16, through the NFKC case-folding normalizer,
 * and back to UTF-8. A failed step returns the input bytes unchanged, so callers have no error to
 * handle.
 */
#include "core/case_fold.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <vector>

namespace tidora::service {

std::string folded_for_comparison(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* fold = unorm2_getNFKCCasefoldInstance(&status);
  // The cap keeps the int32_t casts of the input and first-guess lengths in range.
  if (U_FAILURE(status) || text.size() > INT32_MAX / 4) return std::string(text);
  int32_t wide_length = 0;
  std::vector<UChar> wide(text.size() + 1);
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  // Folding can lengthen text (ß becomes ss); ask for the length first when the guess is short.
  std::vector<UChar> folded(static_cast<size_t>(wide_length) * 3 + 16);
  int32_t folded_length =
      unorm2_normalize(fold, wide.data(), wide_length, folded.data(), static_cast<int32_t>(folded.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // ICU functions do nothing when handed a failed status, so it is cleared before the second
    // try; folded_length already holds the size needed.
    status = U_ZERO_ERROR;
    folded.resize(static_cast<size_t>(folded_length));
    folded_length =
        unorm2_normalize(fold, wide.data(), wide_length, folded.data(), static_cast<int32_t>(folded.size()), &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  int32_t out_length = 0;
  // A UTF-16 unit needs at most three UTF-8 bytes.
  std::string out(static_cast<size_t>(folded_length) * 3 + 1, '\0');
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, folded.data(), folded_length, &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<size_t>(out_length));
  return out;
}

}  // namespace tidora::service
