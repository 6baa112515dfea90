// A FIFO, a folder or a device where the jobs expect a file: it is "cannot be opened" with
// the operation's own message, and the job goes on. Nothing waits on a FIFO.
#include "email/email.h"
#include "support/mail_folder_test.h"
#include "support/order_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

using namespace orvandel;
using emailtest::Order;
using emailtest::OrderForm;
using testsupport::ReadFileBytes;

namespace {

// Runs the decode and reply jobs over files where a FIFO or a folder stands under a name the jobs
// take up, then checks the messages in ui_, the counters and the bytes of the ordinary orders. A
// job runs on a second thread under a five-second watch, so an open that blocks becomes a test
// failure. The FIFOs are made through the fixture's helper because the list it keeps is what the
// watch later uses to release a stuck job.
class NonRegularFilesTest : public emailtest::MailFolderTest {
protected:
    std::string Fifo(const std::filesystem::path& path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        fifos_.push_back(path);
        return path.string();
    }
    // Runs `job` and fails, instead of hanging, when it waits on a FIFO: a writer is
    // opened on each FIFO to let a waiting open through.
    void WithoutWaiting(const std::function<void()>& job, const char* what) {
        // A future from std::async with launch::async blocks in its destructor until the task
        // ends, so a stuck job has to be released below before this function can return.
        auto done = std::async(std::launch::async, job);
        if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return;
        ADD_FAILURE() << what << ": the job waits on a FIFO";
        // A reader held open releases a waiting writer; a writer, a waiting reader.
        std::vector<int> held;
        // With O_NONBLOCK a read-only open of a FIFO succeeds although no writer is there.
        for (const auto& f : fifos_) held.push_back(::open(f.c_str(), O_RDONLY | O_NONBLOCK));
        for (const auto& f : fifos_) {
            // A non-blocking open for writing fails while a FIFO has no reader; the readers held
            // above make it succeed.
            const int w = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
        }
        done.wait();
        for (const int fd : held)
            if (fd >= 0) ::close(fd);
    }
    std::vector<std::filesystem::path> fifos_;
};

}  // namespace

TEST_F(NonRegularFilesTest, DecodeFolderPassesOverAFifoAndAFolderNamedTxt) {
    const std::string order = Put("a.txt", OrderForm(Order{}));
    const std::string fifo = Fifo(dir_ / "x.txt");
    // The name matches the .txt pattern, so the folder is gathered like an order and has to fail
    // at the open.
    std::filesystem::create_directories(dir_ / "folder.txt");
    DecodeRun job(ui_, settings_, dir_.string(), true);
    WithoutWaiting([&] { job.Decode(); }, "decode");
    EXPECT_EQ(job.FilesProcessed(), 1);
    EXPECT_NE(ReadFileBytes(order).find("<CCLR> Decoded VISA number: 4111111111111111"), std::string::npos);
    EXPECT_NE(std::find(ui_.messages.begin(), ui_.messages.end(), "Error opening " + fifo), ui_.messages.end());
    EXPECT_NE(std::find(ui_.messages.begin(), ui_.messages.end(),
                        "Error opening " + (dir_ / "folder.txt").string()),
              ui_.messages.end());
}

TEST_F(NonRegularFilesTest, FifoAsTheLogIsReportedAndDecodingGoesOn) {
    const std::string order = Put("a.txt", OrderForm(Order{}));
    Fifo(std::filesystem::path(settings_.Data) / "emaillog.txt");
    DecodeRun job(ui_, settings_, order, false);
    WithoutWaiting([&] { job.Decode(); }, "decode with a FIFO log");
    // The whole list is compared: one message about the log and none about the order, which still
    // counts as processed.
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Error opening Email log file"});
    EXPECT_EQ(job.FilesProcessed(), 1);
}

TEST_F(NonRegularFilesTest, ReplyPassesOverAFifoAndRefusesAFifoBoilerplate) {
    const std::string decoded = OrderForm(Order{}) + "<CCLR> Decoded VISA number: 4111 X 08/29\r\n";
    const std::string order = Put("a.txt", decoded);
    const std::string fifo = Fifo(dir_ / "x.txt");
    settings_.email = (env_.Home() / "boilerplate.txt").string();
    testsupport::WriteFileBytes(settings_.email, "Thanks.\r\n");
    {
        ReplyRun job(ui_, settings_, dir_.string(), true);
        WithoutWaiting([&] { if (job.GatherFiles()) job.ReplyAll(); }, "reply");
    }
    EXPECT_NE(std::find(ui_.messages.begin(), ui_.messages.end(), "Error opening " + fifo), ui_.messages.end());
    // rfind with position 0 tests that the file starts with the boilerplate.
    EXPECT_EQ(ReadFileBytes(order).rfind("Thanks.\r\n", 0), 0u) << "the order was not answered";

    ui_.messages.clear();
    const std::string again = Put("b.txt", decoded);
    // mkfifo fails on a path that exists, so the ordinary boilerplate has to go first.
    std::filesystem::remove(settings_.email);
    settings_.email = Fifo(env_.Home() / "boilerplate.txt");
    {
        ReplyRun job(ui_, settings_, again, false);
        WithoutWaiting([&] { if (job.GatherFiles()) job.ReplyAll(); }, "reply with a FIFO boilerplate");
    }
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Cannot open " + settings_.email});
    EXPECT_EQ(ReadFileBytes(again), decoded);
}
