// What guards an installer before it runs: its detached signature, and the elevated start.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "common/text.h"
#include "platform/fd.h"
#include "platform/process.h"
#include "platform/system_ops.h"

namespace velmaro::platform {
namespace {

constexpr size_t kSignatureBytes = 64;

// The file's bytes, mapped read-only for as long as the view lives.
class MappedFile {
 public:
  // The descriptor closes when the constructor ends, but the mapping stays valid without it. A
  // failure is kept in `error_`, which callers must check before using the bytes.
  explicit MappedFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sb;
    if (!fd.valid() || ::fstat(fd.get(), &sb) != 0) {
      error_ = errno;
      return;
    }
    if (!S_ISREG(sb.st_mode)) {
      error_ = S_ISDIR(sb.st_mode) ? EISDIR : EINVAL;
      return;
    }
    size_ = static_cast<size_t>(sb.st_size);
    // mmap refuses a length of 0, so an empty file stays unmapped without being an error.
    if (size_ == 0) return;
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (p == MAP_FAILED) {
      error_ = errno;
      size_ = 0;
      return;
    }
    data_ = static_cast<const unsigned char*>(p);
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  int error() const { return error_; }
  const unsigned char* data() const {
    // An empty file still yields a non-null pointer, to go with its size of 0.
    return data_ ? data_ : reinterpret_cast<const unsigned char*>("");
  }
  size_t size() const { return size_; }

 private:
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  int error_ = 0;
};

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};

// Gives null for text that isn't a public key in PEM form and also for a key of another type,
// because `signed_by` relies on Ed25519's rules for the digest and the signature length.
std::unique_ptr<EVP_PKEY, PkeyFree> read_ed25519_key(std::string_view pem) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

// `sig` must point to at least kSignatureBytes bytes; `verify_installer` checks that first. A key
// that can't be read counts as no match, so the caller goes on to the next one.
bool signed_by(std::string_view pem, const unsigned char* sig, const MappedFile& file) {
  auto key = read_ed25519_key(pem);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // The digest is null because Ed25519 does its own hashing. It also takes the message only in one
  // piece, which is why the whole file is mapped rather than fed in block by block.
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for an error, so
  // a plain truth test would accept errors.
  return EVP_DigestVerify(ctx.get(), sig, kSignatureBytes, file.data(), file.size()) == 1;
}

// The N of a spawn error's "(os error N)".
int os_error_number(const std::string& text) {
  // The last marker counts, and 10 is its length: "(os error 2)" gives 2, as atoi stops at the
  // bracket. Text without a marker gives -1.
  size_t at = text.rfind("(os error ");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 10);
}

}  // namespace

Expected<void> SystemOps::verify_installer(const std::string& path) {
  auto refuse = [](const std::string& reason) { return failure("安装器签名校验失败: " + reason); };
  auto keys = trusted_installer_keys();
  if (keys.empty()) return refuse("此版本未配置受信任的签名公钥");

  std::string sig_path = path + ".sig";
  MappedFile sig(sig_path);
  if (sig.error())
    return refuse(fmt::format("无法读取签名文件 {}: {}", sig_path, os_error_text(sig.error())));
  if (sig.size() != kSignatureBytes)
    return refuse(
        fmt::format("签名文件 {} 不是 {} 字节的 Ed25519 签名", sig_path, kSignatureBytes));
  MappedFile file(path);
  if (file.error())
    return refuse(fmt::format("无法读取 {}: {}", path, os_error_text(file.error())));

  // One matching key is enough, so several can be trusted at once.
  for (std::string_view pem : keys)
    if (signed_by(pem, sig.data(), file)) return {};
  return refuse("签名与文件内容不符，或签名者不受信任");
}

// Success means only that the program was started. Nothing waits for it here, so its exit code is
// not reported.
Expected<void> start_detached(const std::vector<std::string>& argv) {
  SpawnOptions so;
  so.argv = argv;
  so.pipe_stdout = false;
  so.pipe_stderr = false;
  so.new_session = true;
  auto child = spawn(so);
  VELMARO_TRY(child);
  child->detach();
  return {};
}

// Blocks until the elevated program ends. A non-zero exit code is still a successful return,
// except for 126 and 127, so the caller must look at the number.
Expected<uint32_t> SystemOps::run_elevated(const std::string& exe, const std::string& param) {
  SpawnOptions so;
  so.argv = {"pkexec", exe, param};
  so.pipe_stdout = false;
  so.pipe_stderr = false;
  auto child = spawn(so);
  if (!child)
    return failure(fmt::format("提权启动安装器失败（错误码 {}）", os_error_number(child.error())));
  ExitStatus status = child->wait();
  // A death by signal is turned into a code as shells do it: signal 15 gives 143.
  int code = status.signal ? 128 + status.signal : status.code;
  // pkexec's own codes: the prompt was dismissed, or the user may not act as administrator.
  if (code == 126) return failure("已取消管理员授权，操作未执行");
  if (code == 127) return failure("提权启动安装器失败（错误码 127）");
  return static_cast<uint32_t>(code);
}

}  // namespace velmaro::platform
