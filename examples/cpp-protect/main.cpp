// Encrypts a PDF file under AES-256 without the right to change it, then decrypts the copy in
// memory and prints what it holds.
#include <iostream>
#include <parvex/parvex.hpp>

int main(int argc, char** argv) {
  // Exit status 2 means a usage error, 3 a wrong password, 1 any other error, and 0 success, when
  // main reaches its end.
  if (argc < 3) return std::cerr << "usage: protect-cpp IN.pdf OUT.pdf\n", 2;
  try {
    // The source is opened without a password.
    const parvex::Document source = parvex::Document::open(argv[1]);
    parvex::Protection protection;
    protection.user_password = "user";
    protection.owner_password = "owner";
    protection.rights.modify = false;
    source.protect(protection, argv[2]);

    // The copy is reopened with the user password. A wrong one leads to the WrongPassword handler
    // and exit status 3.
    const parvex::Document locked = parvex::Document::open(argv[2], "user");
    const parvex::Facts& facts = locked.facts();
    // When a fact has no value, value_or prints 0, "?", or "yes" for modify.
    std::cout << argv[2] << ": " << facts.pages.value_or(0) << " page(s), " << facts.method.value_or("?") << " "
              << facts.key_bits.value_or(0) << "-bit, modify: " << (facts.modify.value_or(true) ? "yes" : "no")
              << "\n";
    // unprotect returns the decrypted bytes in memory, and they are opened again from those bytes
    // to check that they are no longer encrypted.
    const parvex::Bytes opened = locked.unprotect();
    std::cout << "decrypted in memory: " << opened.size() << " bytes, encrypted: "
              << (parvex::Document::open(opened).facts().encrypted ? "yes" : "no") << "\n";
  } catch (const parvex::WrongPassword& error) {
    return std::cerr << "wrong password: " << error.what() << "\n", 3;
  } catch (const parvex::Error& error) {
    return std::cerr << error.what() << "\n", 1;
  }
}
