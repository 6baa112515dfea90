// Modules the desk must refuse: one of another build (its entry names an interface of its
// own), and, built with KIT_TEST_NO_ENTRY, a shared object without the entry.
namespace {

struct OtherEntry {
    int interface;
    const char* kitVersion;
    void* make;
};

}  // namespace

#ifndef KIT_TEST_NO_ENTRY
extern "C" __attribute__((visibility("default"))) const OtherEntry* orvandel_mail_module() {
    static const OtherEntry entry{999, "0.1", nullptr};
    return &entry;
}
#else
extern "C" __attribute__((visibility("default"))) int orvandel_something_else() { return 0; }
#endif
