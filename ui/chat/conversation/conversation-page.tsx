// "/chats/view/:conversationId": one stored conversation as a chat, continued with its own engine,
// with "Open in Overlay", "Download" and "Delete".
import { useEffect, useState } from "react";
import { useNavigate, useParams } from "react-router";
import { CheckIcon, DownloadIcon, Loader2Icon, PanelTopIcon, SendIcon, Trash2Icon } from "lucide-react";
import { useSupportsImages } from "@/settings/image-support";
import { Button } from "@/kit/button";
import { Textarea } from "@/kit/input-field";
import { PageLayout } from "@/kit/layouts/page-layout";
import type { Conversation } from "../records";
import { getConversationById } from "../storage";
import { useChatCompletion } from "../use-chat-completion";
import { useHistory } from "../use-history";
import { ChatFiles } from "./chat-files";
import { ChatScreenshot } from "./chat-screenshot";
import { DeleteConfirmationDialog } from "./delete-confirmation-dialog";
import { MessageList } from "./message-list";
import type { VoiceInput } from "./voice-input";

export function View({ voiceInput }: { voiceInput?: VoiceInput }) {
  const { conversationId = "" } = useParams();
  // A new engine and page state for every conversation: nothing of one reaches another.
  return <ConversationView key={conversationId} conversationId={conversationId} voiceInput={voiceInput} />;
}

function ConversationView({ conversationId, voiceInput }: { conversationId: string; voiceInput?: VoiceInput }) {
  const supportsImages = useSupportsImages();
  const navigate = useNavigate();
  const [conversation, setConversation] = useState<Conversation | null>(null);
  // The composer waits for the stored conversation, so a question never goes without its history.
  const [loaded, setLoaded] = useState(false);
  const history = useHistory({ loadList: false });
  const chat = useChatCompletion(conversationId, conversation, setConversation);

  useEffect(() => {
    let current = true;
    void getConversationById(conversationId).then((c) => {
      if (!current) return;
      setConversation(c);
      setLoaded(true);
    });
    return () => {
      current = false;
    };
  }, [conversationId]);

  const count = conversation?.messages.length ?? 0;
  const { messagesEndRef } = chat;
  useEffect(() => {
    if (count === 0) return;
    const timer = setTimeout(() => messagesEndRef.current?.show(), 100);
    return () => clearTimeout(timer);
  }, [count, messagesEndRef]);

  const actions = (
    <div className="flex items-center gap-2">
      <Button
        variant="outline"
        size="sm"
        title="Open this conversation in overlay"
        disabled={history.isAttached}
        onClick={() => history.handleAttachToOverlay(conversationId)}
      >
        {history.isAttached ? <CheckIcon /> : <PanelTopIcon />}
        {history.isAttached ? "Attached" : "Open in Overlay"}
      </Button>
      <Button
        variant="outline"
        size="sm"
        title="Download conversation as markdown"
        disabled={history.isDownloaded || !conversation}
        onClick={(event) => void history.handleDownload(conversation, event)}
      >
        {history.isDownloaded ? <CheckIcon /> : <DownloadIcon />}
        {history.isDownloaded ? "Downloaded" : "Download"}
      </Button>
      <Button variant="destructive" size="sm" title="Delete conversation" onClick={() => history.handleDeleteConfirm(conversationId)}>
        <Trash2Icon />
        Delete
      </Button>
    </div>
  );

  const Recorder = voiceInput?.Recorder;
  const VoiceControl = voiceInput?.Control;

  return (
    <PageLayout
      title={conversation?.title ?? ""}
      description={`${count} messages in this conversation`}
      rightSlot={actions}
      allowBackButton
      isMainTitle={false}
    >
      <MessageList messages={conversation?.messages ?? []} streaming={chat.isLoading} loading={!loaded} endRef={messagesEndRef} />

      <div className="bg-background sticky bottom-0 flex flex-col gap-2 border-t pt-3">
        {chat.error && (
          <p className="text-destructive text-sm" role="alert">
            <strong>Error:</strong> {chat.error}
          </p>
        )}
        {chat.isRecording && Recorder ? (
          <Recorder
            onTranscriptionComplete={(text) => {
              chat.setIsRecording(false);
              void chat.submit(text);
            }}
            onCancel={() => chat.setIsRecording(false)}
          />
        ) : (
          <div className="flex items-end gap-2">
            <ChatFiles
              attachedFiles={chat.attachedFiles}
              handleFileSelect={chat.handleFileSelect}
              removeFile={chat.removeFile}
              onRemoveAllFiles={chat.onRemoveAllFiles}
              isLoading={chat.isLoading}
              isFilesPopoverOpen={chat.isFilesPopoverOpen}
              setIsFilesPopoverOpen={chat.setIsFilesPopoverOpen}
              disabled={!supportsImages}
            />
            {VoiceControl && (
              <VoiceControl isRecording={chat.isRecording} setIsRecording={chat.setIsRecording} micOpen={chat.micOpen} setMicOpen={chat.setMicOpen} />
            )}
            <ChatScreenshot
              screenshotConfiguration={chat.screenshotConfiguration}
              attachedFiles={chat.attachedFiles}
              isLoading={chat.isLoading}
              captureScreenshot={() => void chat.captureScreenshot()}
              isScreenshotLoading={chat.isScreenshotLoading}
              disabled={!supportsImages}
            />
            <Textarea
              ref={chat.inputRef}
              rows={2}
              placeholder="Type a message..."
              aria-label="Message"
              dir="auto"
              value={chat.input}
              disabled={chat.isLoading || !loaded}
              onChange={(e) => chat.setInput(e.target.value)}
              onKeyDown={chat.handleKeyPress}
              onPaste={chat.handlePaste}
              className="min-h-0 flex-1 resize-none"
            />
            <Button
              size="icon"
              title="Send message"
              aria-label="Send message"
              disabled={chat.isLoading || !loaded || !chat.input.trim()}
              onClick={() => void chat.submit()}
            >
              {chat.isLoading ? <Loader2Icon className="animate-spin" /> : <SendIcon />}
            </Button>
          </div>
        )}
      </div>

      <DeleteConfirmationDialog
        deleteConfirm={history.deleteConfirm}
        cancelDelete={history.cancelDelete}
        confirmDelete={() =>
          void history.confirmDelete().then(() => {
            void navigate(-1);
          })
        }
      />
    </PageLayout>
  );
}
