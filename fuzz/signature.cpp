// Signatures, changed or not, against data: only the one that was made fits.
#include "Input.h"

#include <Quarn/signature/SignatureDigest.h>
#include <Quarn/signature/SignatureException.h>
#include <Quarn/signature/SignatureSigner.h>
#include <Quarn/signature/SignatureVerifier.h>

#include <algorithm>

using namespace kel;

namespace {

using Scheme = SignatureScheme;

/** The same key in each run, from any 32 bytes behind what says which kind they are of. */
SignatureSigner signerOf(Scheme scheme, const char* beginning)
{
    const QByteArray der = QByteArray::fromHex(beginning) + QByteArray(32, '\x42');
    return SignatureSigner::fromPem("-----BEGIN PRIVATE KEY-----\n" + der.toBase64()
                                        + "\n-----END PRIVATE KEY-----\n",
                                    QByteArray(), scheme);
}

struct Case
{
    Scheme scheme;
    QCryptographicHash::Algorithm algorithm; // of a digest that checks the same, if one can
    SignatureSigner signer;
};

const std::vector<Case>& cases()
{
    constexpr char p256[]
        = "3041020100301306072a8648ce3d020106082a8648ce3d030107042730250201010420";
    constexpr char ed25519[] = "302e020100300506032b657004220420";
    static const std::vector<Case> all{
        {Scheme::EcdsaSha256, QCryptographicHash::Sha256, signerOf(Scheme::EcdsaSha256, p256)},
        {Scheme::EcdsaSha512, QCryptographicHash::Sha512, signerOf(Scheme::EcdsaSha512, p256)},
        {Scheme::Ed25519, QCryptographicHash::Sha1, signerOf(Scheme::Ed25519, ed25519)}};
    return all;
}

QByteArray changed(QByteArray bytes, Input& input)
{
    switch (input.number(4)) {
    case 1:
        bytes.truncate(input.number(int(bytes.size())));
        break;
    case 2:
        bytes.append(input.line());
        break;
    case 3:
        bytes = input.line();
        break;
    case 4:
        for (int count = input.number(3); count >= 0 && !bytes.isEmpty(); --count) {
            char& byte = bytes.data()[input.number(int(bytes.size()) - 1)];
            byte = char(byte ^ input.number(0xff));
        }
        break;
    default:;
    }
    return bytes;
}

/** Feeds \a data in pieces; what the digest answers, or false when it can't read the signature. */
bool verifiedByDigest(SignatureDigest& digest, QByteArray data, const QByteArray& signature,
                      int piece)
{
    digest.setSignature(signature);
    for (; !data.isEmpty(); data.remove(0, piece))
        digest.digest(data.constData(), std::min(piece, int(data.size())));
    require(digest.hasSignature() == !signature.isEmpty(),
            "there is a signature unless it's empty");
    try {
        return digest.verify();
    } catch (const SignatureException&) {
        return false;
    }
}

} // namespace

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const Case& tried = cases().at(std::size_t(input.number(int(cases().size()) - 1)));
    const QByteArray signedData = input.line();
    const QByteArray made = tried.signer.sign(signedData);
    const PublicKey key = tried.signer.publicKey();
    const QByteArray signature = changed(made, input);
    const QByteArray checkedData = changed(signedData, input);

    const bool fits = signature == made && checkedData == signedData;
    require(SignatureVerifier(key, tried.scheme).verify(checkedData, signature) == fits,
            "the signature fits if nothing was changed");
    if (tried.scheme != Scheme::Ed25519) {
        SignatureDigest digest(tried.algorithm);
        digest.setPublicKey(key.handle());
        require(verifiedByDigest(digest, checkedData, signature, 1 + input.number(99)) == fits,
                "the digest answers the same");
    }
    return 0;
}
