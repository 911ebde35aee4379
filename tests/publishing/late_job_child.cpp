// A helper program of TransferThreadsAtTheEnd: its transfer job's thread outlasts the wait of the
// program's end. The job asks for no time once let go, and goes on only once everything else of the end
// has run: then it uses the TLS library (a SHA-256 digest, as the SSH layer's ciphers do) and its thread
// ends as every job's thread does. The exit hook that lets it go on, the last to run, waits for that
// thread's end and says whether the digest came out right.
//
//   late_job_child
#include "core/publishing/transfer_job.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <openssl/evp.h>

namespace {

// What the job and the last exit hook share: never destroyed, so the end leaves it to both.
struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool goOn = false;
    bool ended = false;
    bool digestRight = false;
};
Shared* const shared = new Shared;

class LateJob : public publishing::TransferJob {
public:
    ~LateJob() override
    {
        // The job's thread lets the job go last of all.
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->ended = true;
        shared->changed.notify_all();
    }

    std::chrono::milliseconds lingerBound() const override { return std::chrono::milliseconds(0); }

protected:
    void perform() override
    {
        std::unique_lock<std::mutex> guard(shared->lock);
        shared->changed.wait(guard, [] { return shared->goOn; });
        static const unsigned char abc[] = { 'a', 'b', 'c' };
        static const unsigned char expected[] = { 0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
            0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2,
            0x00, 0x15, 0xad };
        unsigned char digest[EVP_MAX_MD_SIZE] {};
        unsigned int length = 0;
        shared->digestRight = EVP_Digest(abc, sizeof abc, digest, &length, EVP_sha256(), nullptr) == 1
            && length == sizeof expected && std::equal(expected, expected + sizeof expected, digest);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Registered before the first job starts, which registers the end's own exit hook, so it runs after
    // all of the end's clean-up.
    std::atexit([] {
        std::unique_lock<std::mutex> guard(shared->lock);
        shared->goOn = true;
        shared->changed.notify_all();
        shared->changed.wait(guard, [] { return shared->ended; });
        std::puts(shared->digestRight ? "the late job's digest is right" : "the late job's digest is wrong");
        std::fflush(stdout);
    });
    QCoreApplication app(argc, argv);
    // The transfer closed as a window closes with its job under way; the job's thread holds the job alone.
    publishing::BackgroundTransfer transfer;
    transfer.start(std::make_shared<LateJob>());
    std::puts("ending with the job under way");
    return 0;
}
