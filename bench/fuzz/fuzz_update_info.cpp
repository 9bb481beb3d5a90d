// The update information file as the updater reads it: the [UpDate] values,
// the version comparison and the signature check of the installer.
#include "IniFile.h"
#include "RKUpdate.h"
#include "fuzz_support.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApp();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    IniDocument info;
    info.parse(bytes);
    const QString section = QStringLiteral("UpDate");
    const QString ver = info.value(section, QStringLiteral("Ver"));
    const QString url = info.value(section, QStringLiteral("Url"));
    const QString md5 = info.value(section, QStringLiteral("MD5"));
    const QString signature = info.value(section, QStringLiteral("Signature"));

    TRKUpdate updater;
    updater.CurrentVer = QStringLiteral("1.0.0");
    try {
        const bool newer = updater.IsNewer(ver);
        // A version is never newer than itself.
        updater.CurrentVer = ver;
        FUZZ_CHECK(!updater.IsNewer(ver));
        (void)newer;
    } catch (const ERKUpdateException &e) {
        FUZZ_CHECK(!e.Message().isEmpty());
    }

    // A signature over some bytes, checked with a key made of the file too:
    // any text must be refused or accepted without harm.
    const QString key = info.value(section, QStringLiteral("Key"));
    const QByteArray installer = url.toUtf8() + md5.toUtf8();
    TRKUpdate::VerifySignature(installer, signature, key);
    TRKUpdate::VerifySignature(installer, signature, QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="));
    FUZZ_CHECK(TRKUpdate::DigestOf(installer).size() == 32);
    return 0;
}
