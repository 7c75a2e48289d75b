/*
 * Weights the digits from the left and returns what lifts their sum to a multiple of ten: a sum of
 * 67 gives '3', 70 gives '0'.
 */
#include "exchange/returns/modMainCheckDigit.h"

namespace modMain {

std::string ComputeCheckDigit(const std::string& code) {
    int sum = 0;
    for (std::size_t pos = 1; pos <= 10; ++pos) {
        const char c = pos <= code.size() ? code[pos - 1] : '0';
        int d = c >= '0' && c <= '9' ? c - '0' : 0;
        if (pos % 2 == 0) {
            d *= 2;
            if (d > 9) d = d / 10 + d % 10;
        }
        sum += d;
    }
    return std::string(1, static_cast<char>('0' + (10 - sum % 10) % 10));
}

}  // namespace modMain
