/*
 * Spells a key combination from the caller's modifier words, a separator and the key's own name.
 * nameOf() supplies the key and spelled() puts the modifiers before it; both answer an empty
 * string for what they cannot name.
 */
#include "KeySymbols.h"

#include <QStringList>

#include <utility>

namespace quorvel {

QString KeySymbols::nameOf(Qt::Key key)
{
    // Qt's codes for these keys equal their ASCII codes, so Key_A (0x41) becomes "a".
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return QChar(char16_t(key)).toLower();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    return {};
}

QString KeySymbols::spelled(QKeyCombination keys, const ModifierWords& words, const QString& separator)
{
    const QString name = nameOf(keys.key());
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    // Other modifiers, such as the keypad's, are refused, since dropping one would spell a
    // different combination.
    if (name.isEmpty() || (modifiers & ~(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)))
        return {};
    QStringList parts;
    const std::pair<Qt::KeyboardModifier, const char*> named[] = {{Qt::ControlModifier, words.control},
                                                                  {Qt::AltModifier, words.alt},
                                                                  {Qt::ShiftModifier, words.shift},
                                                                  {Qt::MetaModifier, words.meta}};
    for (const auto& [modifier, word] : named)
        if (modifiers & modifier)
            parts << QString::fromLatin1(word);
    parts << name;
    return parts.join(separator);
}

} // namespace quorvel
