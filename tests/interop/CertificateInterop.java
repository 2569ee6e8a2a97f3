// Certificate security as another PDF library writes and reads it, for the interoperability
// tests:
//   encrypt IN OUT BITS CERT[=PERMISSIONS] ...   encrypts IN for the certificates (PEM or DER),
//                                                each with its /P-style permission value; BITS
//                                                256, 128 (RC4) or 128aes
//   save IN OUT                                  saves IN as this library writes it (numbered its
//                                                way, the source a later encrypt keeps)
//   open IN KEYSTORE PASSPHRASE                  opens IN with a PKCS#12 key and prints
//                                                "pages N" and "permissions P"
import java.io.File;
import java.io.FileInputStream;
import java.io.InputStream;
import java.security.Security;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;

import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.encryption.AccessPermission;
import org.apache.pdfbox.pdmodel.encryption.PublicKeyProtectionPolicy;
import org.apache.pdfbox.pdmodel.encryption.PublicKeyRecipient;
import org.bouncycastle.jce.provider.BouncyCastleProvider;

public class CertificateInterop {
  public static void main(String[] args) throws Exception {
    Security.addProvider(new BouncyCastleProvider());
    if (args.length >= 4 && args[0].equals("encrypt")) {
      encrypt(args);
    } else if (args.length == 3 && args[0].equals("save")) {
      try (PDDocument document = PDDocument.load(new File(args[1]))) {
        document.save(args[2]);
      }
    } else if (args.length == 4 && args[0].equals("open")) {
      open(args[1], args[2], args[3]);
    } else {
      System.err.println("usage: encrypt IN OUT BITS CERT[=P]... | save IN OUT | open IN KEYSTORE PASSPHRASE");
      System.exit(2);
    }
  }

  static void encrypt(String[] args) throws Exception {
    PublicKeyProtectionPolicy policy = new PublicKeyProtectionPolicy();
    CertificateFactory factory = CertificateFactory.getInstance("X.509");
    for (int i = 4; i < args.length; ++i) {
      String[] parts = args[i].split("=", 2);
      PublicKeyRecipient recipient = new PublicKeyRecipient();
      try (InputStream in = new FileInputStream(parts[0])) {
        recipient.setX509((X509Certificate) factory.generateCertificate(in));
      }
      recipient.setPermission(parts.length > 1 ? new AccessPermission(Integer.parseInt(parts[1]))
                                               : AccessPermission.getOwnerAccessPermission());
      policy.addRecipient(recipient);
    }
    policy.setEncryptionKeyLength(Integer.parseInt(args[3].replace("aes", "")));
    policy.setPreferAES(args[3].endsWith("aes"));
    try (PDDocument document = PDDocument.load(new File(args[1]))) {
      document.protect(policy);
      document.save(args[2]);
    }
  }

  static void open(String file, String keystore, String passphrase) throws Exception {
    try (InputStream key = new FileInputStream(keystore);
         PDDocument document = PDDocument.load(new File(file), passphrase, key, null)) {
      System.out.println("pages " + document.getNumberOfPages());
      System.out.println("permissions " + document.getCurrentAccessPermission().getPermissionBytes());
    }
  }
}
