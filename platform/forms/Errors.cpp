/*
 * Throws the forms layer's run-time errors, pairing each number with its Italian description.
 */
#include "platform/forms/Errors.h"

namespace forms {

namespace {
const char* description(Error number) {
    switch (number) {
    case InvalidProcedureCall: return "Chiamata di routine o argomento non validi";
    case InvalidPropertyValue: return "Valore della propriet\xC3\xA0 non valido";
    case ObjectAlreadyLoaded: return "Oggetto gi\xC3\xA0 caricato";
    case InvalidPropertyArrayIndex: return "Indice di matrice di propriet\xC3\xA0 non valido";
    case FormAlreadyDisplayed: return "Form gi\xC3\xA0 visualizzato; impossibile visualizzarlo come modale";
    case CantShowNonModal: return "Impossibile visualizzare un form non modale quando \xC3\xA8 visualizzato un form modale";
    case IndexOutOfBounds: return "Indice non compreso nell'intervallo";
    case ElementNotFound: return "Elemento non trovato";
    case KeyNotUnique: return "La chiave non \xC3\xA8 univoca nell'insieme";
    case InvalidKey: return "Chiave non valida";
    }
    // Reached by a number without a case above; a new enumerator needs its own case to get a
    // specific text.
    return "Errore definito dall'applicazione o dall'oggetto";
}
}  // namespace

void raise(Error number) {
    // The cast keeps the number unchanged: InvalidPropertyValue is thrown as 380, which is what
    // is() compares against and what the failure box shows.
    throw core::RuntimeError(static_cast<core::ErrorCode>(number), description(number));
}

}  // namespace forms
