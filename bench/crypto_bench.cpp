// Speed of the crypto primitives, and the libargon2 / libsodium comparison that decided which
// Argon2id library the product links.
#include <argon2.h>
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "crypto/aes_gcm.h"
#include "crypto/argon2id.h"
#include "crypto/ed25519.h"
#include "crypto/hmac.h"
#include "crypto/pbkdf2.h"

namespace zelvio {
namespace {

constexpr std::uint32_t kParallelism = 1;
constexpr std::size_t kTagLength = 32;

Bytes bytesOf(std::string_view text) {
    const ByteView view = asBytes(text);
    return Bytes(view.begin(), view.end());
}

const Bytes kPassword = bytesOf("correct horse battery staple");
const Bytes kSalt(16, 0x5a);

using Argon2Derive = Bytes (*)(std::uint32_t memoryKiB, std::uint32_t passes);

Bytes libargon2Tag(std::uint32_t memoryKiB, std::uint32_t passes, allocate_fptr allocate, deallocate_fptr release) {
    Bytes tag(kTagLength);
    argon2_context context{};
    context.out = tag.data();
    context.outlen = static_cast<std::uint32_t>(tag.size());
    context.pwd = const_cast<std::uint8_t*>(kPassword.data());
    context.pwdlen = static_cast<std::uint32_t>(kPassword.size());
    context.salt = const_cast<std::uint8_t*>(kSalt.data());
    context.saltlen = static_cast<std::uint32_t>(kSalt.size());
    context.t_cost = passes;
    context.m_cost = memoryKiB;
    context.lanes = kParallelism;
    context.threads = kParallelism;
    context.version = ARGON2_VERSION_13;
    context.allocate_cbk = allocate;
    context.free_cbk = release;
    if (argon2_ctx(&context, Argon2_id) != ARGON2_OK) return {};
    return tag;
}

Bytes withLibargon2(std::uint32_t memoryKiB, std::uint32_t passes) {
    return libargon2Tag(memoryKiB, passes, nullptr, nullptr);
}

// libargon2 allocates with malloc. glibc serves a first 19 MiB block with fresh pages from mmap, then
// raises its threshold on free and hands the same warm pages back on later calls; a 64 MiB block
// always comes fresh. libsodium maps fresh pages on every call. The fresh-memory variant shows what
// libargon2 costs on a first call, which is what an unlock in a new process meets.
int mapFreshPages(std::uint8_t** memory, std::size_t size) {
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *memory = pages == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(pages);
    return 0;
}

void unmapPages(std::uint8_t* memory, std::size_t size) {
    munmap(memory, size);
}

Bytes withLibargon2FreshMemory(std::uint32_t memoryKiB, std::uint32_t passes) {
    return libargon2Tag(memoryKiB, passes, mapFreshPages, unmapPages);
}

Bytes withLibsodium(std::uint32_t memoryKiB, std::uint32_t passes) {
    // Without it libsodium runs its portable code, which the product never does.
    static const bool ready = sodium_init() >= 0;
    Bytes tag(kTagLength);
    if (!ready || kSalt.size() != crypto_pwhash_SALTBYTES ||
        crypto_pwhash(tag.data(), tag.size(), reinterpret_cast<const char*>(kPassword.data()), kPassword.size(),
                      kSalt.data(), passes, std::size_t{memoryKiB} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return {};
    }
    return tag;
}

Bytes withProduct(std::uint32_t memoryKiB, std::uint32_t passes) {
    const SecretBytes tag = argon2id(kPassword, kSalt, {memoryKiB, passes, kParallelism}, kTagLength);
    return Bytes(tag.begin(), tag.end());
}

// Every variant is timed only once it has produced the same bytes as both libraries.
void argon2idBenchmark(benchmark::State& state, Argon2Derive derive) {
    const auto memoryKiB = static_cast<std::uint32_t>(state.range(0));
    const auto passes = static_cast<std::uint32_t>(state.range(1));
    const Bytes expected = withLibargon2(memoryKiB, passes);
    if (expected.empty() || withLibsodium(memoryKiB, passes) != expected || derive(memoryKiB, passes) != expected) {
        state.SkipWithError("Argon2id outputs differ between libraries");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(derive(memoryKiB, passes));
}

void argon2idArgs(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"KiB", "passes"})
        ->Args({19456, 2})
        ->Args({65536, 3})
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

BENCHMARK_CAPTURE(argon2idBenchmark, libargon2, withLibargon2)->Apply(argon2idArgs);
BENCHMARK_CAPTURE(argon2idBenchmark, libargon2FreshMemory, withLibargon2FreshMemory)->Apply(argon2idArgs);
BENCHMARK_CAPTURE(argon2idBenchmark, libsodium, withLibsodium)->Apply(argon2idArgs);
BENCHMARK_CAPTURE(argon2idBenchmark, product, withProduct)->Apply(argon2idArgs);

void pbkdf2Sha256(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pbkdf2HmacSha256(kPassword, kSalt, 200'000, 32));
}
BENCHMARK(pbkdf2Sha256)->Unit(benchmark::kMillisecond);

void hmacSha1TotpCounter(benchmark::State& state) {
    const Bytes key(20, 0x31);
    const Bytes counter(8, 0x01);
    for (auto _ : state) benchmark::DoNotOptimize(hmac(HashAlgorithm::sha1, key, counter));
}
BENCHMARK(hmacSha1TotpCounter)->Unit(benchmark::kMicrosecond);

void aesGcm1MiB(benchmark::State& state) {
    const Bytes key(kAesKeySize, 0x42);
    const GcmNonce nonce{};
    const Bytes plaintext(std::size_t{1} << 20, 0x17);
    const bool decrypt = state.range(0) != 0;
    const GcmSealed sealed = aesGcmEncrypt(AesKeyView(key.data(), kAesKeySize), nonce, plaintext);
    for (auto _ : state) {
        if (decrypt) {
            benchmark::DoNotOptimize(
                aesGcmDecrypt(AesKeyView(key.data(), kAesKeySize), nonce, sealed.ciphertext, sealed.tag));
        } else {
            benchmark::DoNotOptimize(aesGcmEncrypt(AesKeyView(key.data(), kAesKeySize), nonce, plaintext));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plaintext.size()));
}
BENCHMARK(aesGcm1MiB)->ArgName("decrypt")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

const std::array<std::uint8_t, kEd25519SeedSize> kSeed{1, 2, 3, 4, 5, 6, 7, 8};

void ed25519SignMessage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ed25519Sign(kSeed, kPassword));
}
BENCHMARK(ed25519SignMessage)->Unit(benchmark::kMicrosecond);

void ed25519VerifyMessage(benchmark::State& state) {
    const Ed25519PublicKey publicKey = ed25519PublicKey(kSeed);
    const Ed25519Signature signature = ed25519Sign(kSeed, kPassword);
    for (auto _ : state) {
        if (!ed25519Verify(publicKey, kPassword, signature)) {
            state.SkipWithError("signature refused");
            return;
        }
    }
}
BENCHMARK(ed25519VerifyMessage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelvio
