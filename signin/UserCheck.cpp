/*
 * Builds the two texts the sign-in sends to the server: an OLE DB connection string made from
 * login, password, catalog and data source, and the EXEC GET_USER call. In that call the password,
 * and any new password, are passed through PasswordDigest, and the login and computer name go
 * through sqlTextLiteral quoting.
 */
#include "signin/UserCheck.h"

#include "signin/Codec.h"
#include "values/SqlText.h"

namespace signin {

// Quotes text as an SQL string literal through the values library, converting by way of
// std::string.
QString sqlLiteral(const QString& text) {
    return QString::fromStdString(values::sqlTextLiteral(text.toStdString()));
}

// The four values are joined as they stand between fixed key names; every option after the data
// source is constant.
QString connectionString(const QString& login, const QString& password, const QString& catalog,
                         const QString& dataSource) {
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + password +
           QStringLiteral(";Persist Security Info=True;User ID=") + login +
           QStringLiteral(";Initial Catalog=") + catalog + QStringLiteral(";Data Source=") +
           dataSource +
           QStringLiteral(
               ";Use Procedure for Prepare=1;Auto Translate=True;"
               "Packet Size=4096;Use Encryption for Data=False;"
               "Tag with column collation when possible=False");
}

// Arguments in order: quoted login, password digest, new-password digest or NULL, program name,
// address, computer name cut to 255 characters, login again, '0', and the length of the
// new-password argument. Example: "NULL" makes that last argument '4'; a digest makes it the
// digest length plus 2 for its quotes.
QString userCheckText(const QString& login, const QString& password, const QString& newPassword,
                      const QString& address, const QString& computer) {
    // The text NULL means no change and goes in bare, so the procedure gets SQL NULL rather than a
    // string.
    const QString newArg =
        newPassword == QLatin1String("NULL")
            ? QStringLiteral("NULL")
            : QLatin1Char('\'') + PasswordDigest(newPassword) + QLatin1Char('\'');
    // The login is typed by a person: an apostrophe in it must stay inside the literal.
    return QStringLiteral("EXEC GET_USER ") + sqlLiteral(login) + QStringLiteral(",") +
           QStringLiteral("'") + PasswordDigest(password) + QStringLiteral("',") + newArg +
           QStringLiteral(", ") + QStringLiteral("'QOR 28") + QStringLiteral("'") +
           QStringLiteral(", '") + address + QStringLiteral("', ") +
           sqlLiteral(computer.left(255)) + QStringLiteral(", ") + sqlLiteral(login) +
           QStringLiteral(",") + QStringLiteral("'0',") + QStringLiteral("'") +
           QString::number(newArg.size()) + QStringLiteral("'");
}

}  // namespace signin
