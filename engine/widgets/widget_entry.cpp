/*
 * Runs one widget routine for the engine. The caller gives a routine code and the argument record;
 * the switch picks the body, which reads its arguments from that record and leaves any result in
 * it. Once the body has returned, a pending Qt message is raised, so all routines share that one
 * last step. A new routine needs its code, its body's header and a case here.
 */
#include "widgets/widget_entry.h"

#include "core/error.h"
#include "graphics/qt_seam.h"
#include "widgets/qt_application.h"
#include "widgets/widget_base.h"
#include "widgets/widget_button.h"
#include "widgets/widget_text.h"
#include "widgets/widget_lists.h"
#include "widgets/widget_info.h"
#include "widgets/widget_slider.h"
#include "widgets/widget_draw.h"
#include "widgets/widget_table.h"
#include "widgets/dialogs.h"
#include "widgets/xmanager.h"

namespace tl {

void widget_routine(int32_t routine, c_arg& arg) {
    switch (routine) {
        case WIDGET_ROUTINE_BASE: sf_widget_base_body(arg); break;
        case WIDGET_ROUTINE_BUTTON: sf_widget_button_body(arg); break;
        case WIDGET_ROUTINE_CONTROL: sp_widget_control_body(arg); break;
        case WIDGET_ROUTINE_EVENT: sf_widget_event_body(arg); break;
        case WIDGET_ROUTINE_XMANAGER: sp_xmanager_body(arg); break;
        case WIDGET_ROUTINE_XREGISTERED: sf_xregistered_body(arg); break;
        case WIDGET_ROUTINE_TEXT: sf_widget_text_body(arg); break;
        case WIDGET_ROUTINE_LABEL: sf_widget_label_body(arg); break;
        case WIDGET_ROUTINE_LIST: sf_widget_list_body(arg); break;
        case WIDGET_ROUTINE_DROPLIST: sf_widget_droplist_body(arg); break;
        case WIDGET_ROUTINE_COMBOBOX: sf_widget_combobox_body(arg); break;
        case WIDGET_ROUTINE_INFO: sf_widget_info_body(arg); break;
        case WIDGET_ROUTINE_SLIDER: sf_widget_slider_body(arg); break;
        case WIDGET_ROUTINE_DRAW: sf_widget_draw_body(arg); break;
        case WIDGET_ROUTINE_TABLE: sf_widget_table_body(arg); break;
        case WIDGET_ROUTINE_TAB: sf_widget_tab_body(arg); break;
        case WIDGET_ROUTINE_DIALOG_MESSAGE: sf_dialog_message_body(arg); break;
        case WIDGET_ROUTINE_DIALOG_PICKCOLOR: sf_dialog_pickcolor_body(arg); break;
        case WIDGET_ROUTINE_DIALOG_PICKFILE: sf_dialog_pickfile_body(arg); break;
        case WIDGET_ROUTINE_DIALOG_PICKFONT: sf_dialog_pickfont_body(arg); break;
        // A code without a case means engine and widget side disagree about the codes, so it is an
        // internal error, not a user one.
        default: raise_error(E_INTERN);
    }
    // Must stay after the switch: a body that raises its own error never gets here, so that error
    // comes first.
    raise_pending_qt_message();
}

}  // namespace tl
