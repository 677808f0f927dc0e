// Vault load and save at growing sizes (accounts plus as many logins), and TOTP generation.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "core/totp.h"
#include "platform/memory_secure_store.h"
#include "security/encrypted_vault.h"

namespace zelvio {
namespace {

// A count of N gives N accounts and N logins, so 10000 stands for 20000 entries. The index at the
// end of each id keeps the ids distinct.
VaultContents contentsOfSize(int count) {
    VaultContents contents;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        contents.accounts.push_back({"18c2f9a0b" + n, "Issuer " + n, "user" + n + "@example.com",
                                     "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP", TotpAlgorithm::sha1, 6, 30});
        contents.logins.push_back({"0f3a9c2e7b5d41e8a6c0d9b3f1e2a7" + n, "Site " + n, "user" + n,
                                   "correct horse battery " + n, "https://site" + n + ".example.com", "note " + n});
    }
    return contents;
}

// A temporary vault already filled with count accounts and logins. directory must stay declared
// before vault, because members are initialised in declaration order and the vault is opened in
// that directory.
struct BenchVault {
    std::filesystem::path directory;
    EncryptedVault vault;
    explicit BenchVault(int count)
        : directory(makeDirectory()),
          vault(EncryptedVault::inDirectory(directory, std::make_shared<InMemorySecureStore>())) {
        vault.saveContents(contentsOfSize(count));
    }
    ~BenchVault() { std::filesystem::remove_all(directory); }
    static std::filesystem::path makeDirectory() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // result is turned into a path before that string goes away.
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvio-bench.XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }
};

void vaultLoad(benchmark::State& state) {
    const BenchVault bench(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(bench.vault.loadContents());
    state.SetComplexityN(state.range(0));
}

void vaultSave(benchmark::State& state) {
    const BenchVault bench(static_cast<int>(state.range(0)));
    // Built outside the loop, so only the saving is timed. Each iteration saves over the vault
    // that BenchVault already filled.
    const VaultContents contents = contentsOfSize(static_cast<int>(state.range(0)));
    for (auto _ : state) bench.vault.saveContents(contents);
    state.SetComplexityN(state.range(0));
}

void totpGenerate(benchmark::State& state) {
    const AuthAccount account{"id", "Issuer", "label", "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP", TotpAlgorithm::sha1, 6, 30};
    // Taken once, so every iteration computes the code for the same moment and reading the clock
    // is not part of the time.
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(Totp::generate(account, now));
}

// Complexity() fits a growth curve through the three sizes, using the N that each run passes to
// SetComplexityN.
BENCHMARK(vaultLoad)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(vaultSave)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(totpGenerate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelvio
