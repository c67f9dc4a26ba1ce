// Gives a libFuzzer program its target's -max_len (QUORVEX_FUZZ_MAX_LEN, from the target's
// fuzz/<target>.cmake) unless the command line names one. Without it libFuzzer never tries an
// input longer than the largest seed, which for most formats stops well before the deep paths.
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    }
    // libFuzzer parses the flags after this returns and keeps using argv: both stay alive.
    static std::string flag = "-max_len=" + std::to_string(QUORVEX_FUZZ_MAX_LEN);
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flag.data());
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}
