/* OpenSSL's libcrypto, loaded when it is first used (on_demand.h): only the SHA-256 digests of
 * the report's files need it, so a run without a report never loads it. A libcrypto function
 * that the tools start to use needs its forwarder here (the link fails without one); each
 * answers libcrypto's own failure value (NULL, 0) when the library cannot be loaded. */
#include <openssl/evp.h>

#include "on_demand.h"

ON_DEMAND_LIBRARY(crypto, QUILLET_CRYPTO_SONAME, "the cryptography library");

ON_DEMAND_FORWARD(crypto, EVP_MD_CTX *, EVP_MD_CTX_new, (void), (), NULL)
ON_DEMAND_FORWARD_VOID(crypto, EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx))
ON_DEMAND_FORWARD(crypto, const EVP_MD *, EVP_sha256, (void), (), NULL)
ON_DEMAND_FORWARD(crypto, int, EVP_DigestInit_ex,
                  (EVP_MD_CTX * ctx, const EVP_MD *type, ENGINE *impl), (ctx, type, impl), 0)
ON_DEMAND_FORWARD(crypto, int, EVP_DigestUpdate, (EVP_MD_CTX * ctx, const void *d, size_t cnt),
                  (ctx, d, cnt), 0)
ON_DEMAND_FORWARD(crypto, int, EVP_DigestFinal_ex,
                  (EVP_MD_CTX * ctx, unsigned char *md, unsigned int *s), (ctx, md, s), 0)
