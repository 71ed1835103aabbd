#pragma once
// Single DES (64-bit blocks, electronic-codebook mode) for the saved-password
// cipher. Texts here are byte strings: one byte per character code.
#include <cstdint>
#include <string>
#include <string_view>

// Encrypts or decrypts one 8-byte block under an 8-byte key (parity bits
// ignored).
void DESEncryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);
void DESDecryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);

// The key text: its first eight bytes, padded with zero bytes when shorter.
// Encrypt pads the text with zero bytes to a multiple of 8; Decrypt takes
// whole blocks only (a last partial block is dropped) and leaves padding in.
std::string DESEncryptText(std::string_view text, std::string_view keyText);
std::string DESDecryptText(std::string_view text, std::string_view keyText);
