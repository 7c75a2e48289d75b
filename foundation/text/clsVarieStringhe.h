#pragma once
// Counting and searching one text in another, exact or without regard to case, through a table
// of upper-case forms of every 16-bit code unit. Positions are 1-based code-unit positions.
#include <cstdint>
#include <string>
#include <string_view>

class clsVarieStringhe {
public:
    clsVarieStringhe();

    std::int32_t ContaOccorrenze(std::u16string_view testo, std::u16string_view cercato, std::int32_t inizio,
                                 std::int32_t ignoraMaiuscole) const;
    // The same count, comparing each candidate from its end. The sought text is left unchanged.
    std::int32_t ContaOccorrenzeDaFondo(std::u16string_view testo, std::u16string_view cercato, std::int32_t inizio,
                                        std::int32_t ignoraMaiuscole) const;
    std::int32_t Cerca(std::u16string_view testo, std::u16string_view cercato, std::int32_t inizio,
                       std::int32_t ignoraMaiuscole) const;
    std::int32_t CercaIndietro(std::u16string_view testo, std::u16string_view cercato, std::int32_t inizio,
                               std::int32_t ignoraMaiuscole) const;

    // The same on UTF-8 texts; positions count UTF-16 code units.
    std::int32_t ContaOccorrenze(std::string_view t, std::string_view f, std::int32_t s, std::int32_t cb) const;
    std::int32_t Cerca(std::string_view t, std::string_view f, std::int32_t s, std::int32_t cb) const;
    std::int32_t CercaIndietro(std::string_view t, std::string_view f, std::int32_t s, std::int32_t cb) const;

    char16_t upper(char16_t c) const { return table_[c]; }

private:
    enum class Order { Forward, FirstThenBackward, LastThenBackward };
    bool matchAt(std::u16string_view t, std::size_t at, std::u16string_view f, bool caseBlind, Order order) const;
    std::int32_t count(std::u16string_view t, std::u16string_view f, std::int32_t s, bool caseBlind,
                       Order order) const;

    const char16_t* table_;
};
