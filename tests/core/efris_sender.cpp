// A second program on the same books for the EFRIS tests: it submits the queue once, as the "Submit"
// button does, and prints what the screen would show. The tests start two of them at once.
//
//     core_efris_sender CA_FILE CREDENTIAL_NAMESPACE PINNED_NOW
//
// The books are the ones TAVELO_FIN_DB names, as for the program itself.
#include <cstdio>

#include "core/core.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CA_FILE CREDENTIAL_NAMESPACE PINNED_NOW\n", argv[0]);
        return 2;
    }
    try {
        core::_trust_cafile(std::string(argv[1]));
        core::_set_credential_namespace(argv[2]);
        core::pin_clock(std::string(argv[3]));
        auto [ok, message] = core::efris_submit_api();
        std::printf("%s\n", message.c_str());
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
}
